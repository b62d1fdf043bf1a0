-- Step 4: drying methods, the dry weighings of drying to constant mass, the method a
-- measurement follows, and the index the archive's statistics read instead of the table.
-- A method's step times are minutes, as T1-T3 of config.ini are in days; a limit left NULL is
-- not checked. The CHECK constraints keep a method that contradicts itself out of the table
-- whichever client writes it.
CREATE TABLE Method (
    ID BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    Name VARCHAR(64) NOT NULL UNIQUE CHECK (length(Name) >= 1),
    T1 DOUBLE PRECISION NOT NULL CHECK (T1 >= 0),
    T2 DOUBLE PRECISION NOT NULL CHECK (T2 >= 0),
    T3 DOUBLE PRECISION NOT NULL CHECK (T3 >= 0),
    Temperature DOUBLE PRECISION CHECK (Temperature > -273.15),
    DryMatterMin DOUBLE PRECISION CHECK (DryMatterMin BETWEEN 0 AND 100),
    DryMatterMax DOUBLE PRECISION CHECK (DryMatterMax BETWEEN 0 AND 100),
    WaterContentMin DOUBLE PRECISION CHECK (WaterContentMin BETWEEN 0 AND 100),
    WaterContentMax DOUBLE PRECISION CHECK (WaterContentMax BETWEEN 0 AND 100),
    MinSampleMass DOUBLE PRECISION CHECK (MinSampleMass > 0),
    Replicates INTEGER NOT NULL DEFAULT 1 CHECK (Replicates >= 1),
    RepeatabilityLimit DOUBLE PRECISION CHECK (RepeatabilityLimit >= 0),
    ConstantMassMaxChange DOUBLE PRECISION CHECK (ConstantMassMaxChange > 0),
    ConstantMassUnit TEXT CHECK (ConstantMassUnit IN ('mg', '%')),
    ConstantMassMinutes DOUBLE PRECISION CHECK (ConstantMassMinutes >= 0),
    CreatedAt TEXT NOT NULL DEFAULT to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
    ChangedAt TEXT NOT NULL DEFAULT to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
    CHECK (DryMatterMin IS NULL OR DryMatterMax IS NULL OR DryMatterMin <= DryMatterMax),
    CHECK (WaterContentMin IS NULL OR WaterContentMax IS NULL OR WaterContentMin <= WaterContentMax),
    CHECK ((ConstantMassMaxChange IS NULL) = (ConstantMassUnit IS NULL))
);
-- Every dry weighing of a measurement dried to constant mass, in the order taken.
CREATE TABLE DryWeighing (
    ID BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    MeasurementID INTEGER NOT NULL REFERENCES Measurement (ID) ON DELETE CASCADE,
    Weight DOUBLE PRECISION NOT NULL,
    WeighedAt TIMESTAMP(3) WITHOUT TIME ZONE NOT NULL,
    Source TEXT
);
CREATE INDEX DryWeighing_Measurement ON DryWeighing (MeasurementID, ID);
ALTER TABLE Measurement ADD COLUMN Methode VARCHAR(64);
-- The archive's statistics read the finished rows of a time span and their three results from
-- the index alone (once the visibility map is set), without touching the table.
CREATE INDEX Measurement_Summary ON Measurement (Status, Startzeit, ID) INCLUDE (Wassergehalt, Feuchte, Trockensubstanz);
-- The wet-weight window looks up the method last used for a sample name.
CREATE INDEX Measurement_Probename ON Measurement (Probename, Nasszeit);
