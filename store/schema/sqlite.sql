-- The current schema for the embedded SQLite database, as "quarvel-admin init" and an installed program's
-- first start create it. A change to it is also a new step in steps/ (see store/SchemaSteps.cpp),
-- so that a database of an earlier version comes to the same schema.
-- SQLite ignores the length of a declared text type, so the sizes are CHECK constraints named
-- after the limit; a value that is too long is refused with that name in the message.
-- Date-times are stored as local time in the text form "yyyy-MM-dd hh:mm:ss.zzz", which sorts
-- and compares in time order.
CREATE TABLE Measurement (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Barcode_schale VARCHAR(32)
        CONSTRAINT "Barcode_schale: hoechstens 32 Zeichen" CHECK (length(Barcode_schale) <= 32),
    Startzeit DATETIME,
    Leergewicht DOUBLE,
    Wiegezeit DATETIME,
    Probename VARCHAR(255)
        CONSTRAINT "Probename: hoechstens 255 Zeichen" CHECK (length(Probename) <= 255),
    Nassgewicht DOUBLE,
    Nasszeit DATETIME,
    Trockengewicht DOUBLE,
    Trockenzeit DATETIME,
    Wassergehalt DOUBLE,
    Feuchte DOUBLE,
    Zusatzdaten1 TEXT,
    Zusatzdaten2 TEXT,
    Status SMALLINT
        CONSTRAINT "Status: 16-Bit-Zahl" CHECK (Status BETWEEN -32768 AND 32767),
    Trockensubstanz DOUBLE
);
CREATE INDEX Measurement_Status ON Measurement (Status);
-- The active list reads the few rows of status 0 to 3 out of many finished ones; statistics of
-- the whole column (after ANALYZE) would make a scan look cheaper than this index.
CREATE INDEX Measurement_Active ON Measurement (Status) WHERE Status IN (0,1,2,3);
CREATE INDEX Measurement_Startzeit ON Measurement (Startzeit);
CREATE INDEX Measurement_Barcode_schale ON Measurement (Barcode_schale);
-- One active measurement per dish: two workstations cannot both start one on the same barcode.
-- Finished measurements (status 4 and above) are left out, so a dish can be used again.
CREATE UNIQUE INDEX Measurement_ActiveBarcode ON Measurement (Barcode_schale) WHERE Status IN (0,1,2,3);
-- The schema's version: one row per version the database has reached, with the time in UTC. The
-- program works only on the version it was made for (store/SchemaSteps.cpp).
CREATE TABLE SchemaVersion (
    Version INTEGER PRIMARY KEY,
    Applied DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);
