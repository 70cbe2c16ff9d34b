-- The recordings database that ships with the program; copied into Documents on first launch.
-- pk must stay the integer primary key: a new row is found again by its row id.
CREATE TABLE bookmark (
    pk INTEGER PRIMARY KEY,
    text TEXT,
    url TEXT,
    site BLOB,
    position INTEGER
);
