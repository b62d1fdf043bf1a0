-- Step 4: drying methods, the dry weighings of drying to constant mass, the method a
-- measurement follows, and the index the archive's statistics read instead of the table.
-- A method's step times are minutes, as T1-T3 of config.ini are in days; a limit left NULL is
-- not checked. The CHECK constraints keep a method that contradicts itself out of the table
-- whichever client writes it.
CREATE TABLE Method (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL UNIQUE CHECK (length(Name) BETWEEN 1 AND 64),
    T1 DOUBLE NOT NULL CHECK (T1 >= 0),
    T2 DOUBLE NOT NULL CHECK (T2 >= 0),
    T3 DOUBLE NOT NULL CHECK (T3 >= 0),
    Temperature DOUBLE CHECK (Temperature > -273.15),
    DryMatterMin DOUBLE CHECK (DryMatterMin BETWEEN 0 AND 100),
    DryMatterMax DOUBLE CHECK (DryMatterMax BETWEEN 0 AND 100),
    WaterContentMin DOUBLE CHECK (WaterContentMin BETWEEN 0 AND 100),
    WaterContentMax DOUBLE CHECK (WaterContentMax BETWEEN 0 AND 100),
    MinSampleMass DOUBLE CHECK (MinSampleMass > 0),
    Replicates INTEGER NOT NULL DEFAULT 1 CHECK (Replicates >= 1),
    RepeatabilityLimit DOUBLE CHECK (RepeatabilityLimit >= 0),
    ConstantMassMaxChange DOUBLE CHECK (ConstantMassMaxChange > 0),
    ConstantMassUnit TEXT CHECK (ConstantMassUnit IN ('mg', '%')),
    ConstantMassMinutes DOUBLE CHECK (ConstantMassMinutes >= 0),
    CreatedAt TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    ChangedAt TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    CHECK (DryMatterMin IS NULL OR DryMatterMax IS NULL OR DryMatterMin <= DryMatterMax),
    CHECK (WaterContentMin IS NULL OR WaterContentMax IS NULL OR WaterContentMin <= WaterContentMax),
    CHECK ((ConstantMassMaxChange IS NULL) = (ConstantMassUnit IS NULL))
);
-- Every dry weighing of a measurement dried to constant mass, in the order taken.
CREATE TABLE DryWeighing (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    MeasurementID INTEGER NOT NULL REFERENCES Measurement (ID) ON DELETE CASCADE,
    Weight DOUBLE NOT NULL,
    WeighedAt DATETIME NOT NULL,
    Source TEXT
);
CREATE INDEX DryWeighing_Measurement ON DryWeighing (MeasurementID, ID);
ALTER TABLE Measurement ADD COLUMN Methode VARCHAR(64)
    CONSTRAINT "Methode: hoechstens 64 Zeichen" CHECK (length(Methode) <= 64);
-- The archive's statistics read the finished rows of a time span and their three results from
-- this index alone, without touching the table.
CREATE INDEX Measurement_Summary ON Measurement (Status, Startzeit, ID, Wassergehalt, Feuchte, Trockensubstanz);
-- The wet-weight window looks up the method last used for a sample name.
CREATE INDEX Measurement_Probename ON Measurement (Probename, Nasszeit);
