-- The favourites database that ships with the program; copied into Documents on first launch.
-- pk must stay the integer primary key: a new row is found again by its row id.
CREATE TABLE Fave (
    pk INTEGER PRIMARY KEY,
    pos INTEGER,
    descr TEXT,
    id TEXT,
    genre TEXT,
    status TEXT,
    listeners TEXT,
    host TEXT,
    port TEXT,
    mount TEXT,
    bitrate TEXT,
    lat TEXT,
    lon TEXT
);
