-- Step 5: who made each weighing, on which workstation, with which balance (its serial number)
-- and whether the weight came from the balance or was typed by hand. Rows written before stay
-- empty there: nobody recorded it then.
ALTER TABLE Measurement ADD COLUMN LeerBenutzer VARCHAR(255);
ALTER TABLE Measurement ADD COLUMN LeerArbeitsplatz VARCHAR(255);
ALTER TABLE Measurement ADD COLUMN LeerWaage VARCHAR(64);
ALTER TABLE Measurement ADD COLUMN LeerQuelle VARCHAR(8)
    CONSTRAINT "LeerQuelle: balance oder typed" CHECK (LeerQuelle IN ('balance', 'typed'));
ALTER TABLE Measurement ADD COLUMN NassBenutzer VARCHAR(255);
ALTER TABLE Measurement ADD COLUMN NassArbeitsplatz VARCHAR(255);
ALTER TABLE Measurement ADD COLUMN NassWaage VARCHAR(64);
ALTER TABLE Measurement ADD COLUMN NassQuelle VARCHAR(8)
    CONSTRAINT "NassQuelle: balance oder typed" CHECK (NassQuelle IN ('balance', 'typed'));
ALTER TABLE Measurement ADD COLUMN TrockenBenutzer VARCHAR(255);
ALTER TABLE Measurement ADD COLUMN TrockenArbeitsplatz VARCHAR(255);
ALTER TABLE Measurement ADD COLUMN TrockenWaage VARCHAR(64);
ALTER TABLE Measurement ADD COLUMN TrockenQuelle VARCHAR(8)
    CONSTRAINT "TrockenQuelle: balance oder typed" CHECK (TrockenQuelle IN ('balance', 'typed'));
