-- Step 1: the version table, and the indexes of table Measurement that an earlier Quarvel did not
-- make yet (the first releases had neither the index of active rows nor the unique index of active
-- barcodes). The table itself is the one every earlier release made.
CREATE TABLE IF NOT EXISTS SchemaVersion (
    Version INTEGER PRIMARY KEY,
    Applied DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS Measurement_Status ON Measurement (Status);
CREATE INDEX IF NOT EXISTS Measurement_Active ON Measurement (Status) WHERE Status IN (0,1,2,3);
CREATE INDEX IF NOT EXISTS Measurement_Startzeit ON Measurement (Startzeit);
CREATE INDEX IF NOT EXISTS Measurement_Barcode_schale ON Measurement (Barcode_schale);
CREATE UNIQUE INDEX IF NOT EXISTS Measurement_ActiveBarcode ON Measurement (Barcode_schale) WHERE Status IN (0,1,2,3);
