-- Step 5: who made each weighing, on which workstation, with which balance (its serial number)
-- and whether the weight came from the balance or was typed by hand. Rows written before stay
-- empty there: nobody recorded it then.
-- As in sqlite.sql, a length limit is a CHECK constraint named after it.
ALTER TABLE Measurement ADD COLUMN LeerBenutzer VARCHAR(255)
    CONSTRAINT "LeerBenutzer: hoechstens 255 Zeichen" CHECK (length(LeerBenutzer) <= 255);
ALTER TABLE Measurement ADD COLUMN LeerArbeitsplatz VARCHAR(255)
    CONSTRAINT "LeerArbeitsplatz: hoechstens 255 Zeichen" CHECK (length(LeerArbeitsplatz) <= 255);
ALTER TABLE Measurement ADD COLUMN LeerWaage VARCHAR(64)
    CONSTRAINT "LeerWaage: hoechstens 64 Zeichen" CHECK (length(LeerWaage) <= 64);
ALTER TABLE Measurement ADD COLUMN LeerQuelle VARCHAR(8)
    CONSTRAINT "LeerQuelle: balance oder typed" CHECK (LeerQuelle IN ('balance', 'typed'));
ALTER TABLE Measurement ADD COLUMN NassBenutzer VARCHAR(255)
    CONSTRAINT "NassBenutzer: hoechstens 255 Zeichen" CHECK (length(NassBenutzer) <= 255);
ALTER TABLE Measurement ADD COLUMN NassArbeitsplatz VARCHAR(255)
    CONSTRAINT "NassArbeitsplatz: hoechstens 255 Zeichen" CHECK (length(NassArbeitsplatz) <= 255);
ALTER TABLE Measurement ADD COLUMN NassWaage VARCHAR(64)
    CONSTRAINT "NassWaage: hoechstens 64 Zeichen" CHECK (length(NassWaage) <= 64);
ALTER TABLE Measurement ADD COLUMN NassQuelle VARCHAR(8)
    CONSTRAINT "NassQuelle: balance oder typed" CHECK (NassQuelle IN ('balance', 'typed'));
ALTER TABLE Measurement ADD COLUMN TrockenBenutzer VARCHAR(255)
    CONSTRAINT "TrockenBenutzer: hoechstens 255 Zeichen" CHECK (length(TrockenBenutzer) <= 255);
ALTER TABLE Measurement ADD COLUMN TrockenArbeitsplatz VARCHAR(255)
    CONSTRAINT "TrockenArbeitsplatz: hoechstens 255 Zeichen" CHECK (length(TrockenArbeitsplatz) <= 255);
ALTER TABLE Measurement ADD COLUMN TrockenWaage VARCHAR(64)
    CONSTRAINT "TrockenWaage: hoechstens 64 Zeichen" CHECK (length(TrockenWaage) <= 64);
ALTER TABLE Measurement ADD COLUMN TrockenQuelle VARCHAR(8)
    CONSTRAINT "TrockenQuelle: balance oder typed" CHECK (TrockenQuelle IN ('balance', 'typed'));
