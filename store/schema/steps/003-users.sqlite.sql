-- Step 3: the user list, for laboratories whose technicians share one workstation account. A
-- password is kept only as a salted PBKDF2-SHA256 hash; each row keeps its own iteration count,
-- so a later release can raise it without making the stored hashes unreadable.
CREATE TABLE Users (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL UNIQUE,
    Role TEXT NOT NULL CHECK (Role IN ('technician', 'supervisor', 'administrator')),
    PasswordHash TEXT NOT NULL,
    Salt TEXT NOT NULL,
    Iterations INTEGER NOT NULL CHECK (Iterations > 0),
    Disabled INTEGER NOT NULL DEFAULT 0 CHECK (Disabled IN (0, 1)),
    CreatedAt TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    ChangedAt TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
