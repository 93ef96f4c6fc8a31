-- Version 1 of lumvo-backend's store. Times the client reads are ISO-8601 texts in UTC
-- with milliseconds; times only the server compares are whole seconds since 1970.

CREATE TABLE users (
    id            TEXT PRIMARY KEY,
    email         TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    created_at    TEXT NOT NULL
);

-- One row per sign-in; access tokens name their session, so ending the session ends them.
CREATE TABLE sessions (
    id                TEXT PRIMARY KEY,
    user_id           TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at        INTEGER NOT NULL,
    access_valid_from INTEGER NOT NULL DEFAULT 0,
    revoked           INTEGER NOT NULL DEFAULT 0
);

-- Refresh tokens are kept as SHA-256 digests only.
CREATE TABLE refresh_tokens (
    token_hash BLOB PRIMARY KEY,
    session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    used_at    INTEGER
);
CREATE INDEX refresh_tokens_session ON refresh_tokens(session_id);

-- Cookie sessions of the web pages, digests only.
CREATE TABLE web_sessions (
    token_hash BLOB PRIMARY KEY,
    user_id    TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL
);

-- One-time sign-in codes for the desktop, digests only.
CREATE TABLE one_time_codes (
    code_hash  BLOB PRIMARY KEY,
    user_id    TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL
);

CREATE TABLE devices (
    id                 TEXT PRIMARY KEY,
    user_id            TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    installation_id    TEXT,
    device_fingerprint TEXT,
    name               TEXT NOT NULL,
    type               TEXT NOT NULL,
    platform           TEXT,
    last_seen          TEXT,
    is_active          INTEGER NOT NULL DEFAULT 1,
    public_key         TEXT,
    created_at         TEXT NOT NULL,
    UNIQUE (user_id, installation_id)
);
CREATE INDEX devices_user ON devices(user_id);

CREATE TABLE transfers (
    id                 TEXT PRIMARY KEY,
    user_id            TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    sender_device_id   TEXT,
    receiver_device_id TEXT NOT NULL,
    content            TEXT NOT NULL,
    encryption_key     TEXT,
    send_batch_id      TEXT,
    file_name          TEXT,
    file_type          TEXT NOT NULL,
    storage_path       TEXT,
    file_size          INTEGER,
    status             TEXT NOT NULL,
    created_at         TEXT NOT NULL
);
CREATE INDEX transfers_user_created ON transfers(user_id, created_at);
CREATE INDEX transfers_receiver ON transfers(receiver_device_id);

CREATE TABLE pairing_channels (
    id              TEXT PRIMARY KEY,
    installation_id TEXT NOT NULL,
    secret_hash     BLOB NOT NULL,
    mode            TEXT NOT NULL CHECK (mode IN ('desktop_auth', 'add_device')),
    user_id         TEXT REFERENCES users(id) ON DELETE CASCADE,
    device_name     TEXT,
    device_type     TEXT,
    state           TEXT NOT NULL CHECK (state IN ('pending', 'ready', 'paired', 'ended')),
    approved_by     TEXT REFERENCES users(id) ON DELETE CASCADE,
    created_at      INTEGER NOT NULL,
    expires_at      INTEGER NOT NULL
);
CREATE INDEX pairing_channels_installation ON pairing_channels(installation_id);
