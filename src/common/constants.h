#pragma once

// The program's tuning values, in one place. Times are milliseconds, sizes UTF-8 bytes.
namespace lumora {

// Editor write-back
inline constexpr int SAVE_DEBOUNCE_TIME = 2000;
// Typing without a pause is still written this long after its first unwritten change.
inline constexpr int SAVE_MAX_WAIT = 2000;
// The open script's unwritten change reaches the journal this long after it was made, at the latest.
inline constexpr int JOURNAL_DELAY = 300;
// A write that failed is tried again after this long, doubling up to the maximum while it keeps failing.
inline constexpr int SAVE_RETRY_FIRST_DELAY = 1000;
inline constexpr int SAVE_RETRY_MAX_DELAY = 30000;
inline constexpr int CURSOR_SAVE_DEBOUNCE_TIME = 2000;
inline constexpr int MIN_SAVING_INDICATOR_TIME = 300;
inline constexpr int CURSOR_RESTORE_DELAY = 50;
inline constexpr int UNDO_MERGE_INTERVAL = 1000;

// Editor display
inline constexpr int REM_PX = 16;
inline constexpr int EDITOR_COLUMN_MAX_REM = 48;
inline constexpr int DIALOGUE_COLUMN_MAX_REM = 28;
inline constexpr double EDITOR_LINE_HEIGHT = 1.625;
inline constexpr int EDITOR_FONT_SIZE_DEFAULT = 16;
inline constexpr int EDITOR_FONT_SIZE_MIN = 12;
inline constexpr int EDITOR_FONT_SIZE_MAX = 24;

// Content store
inline constexpr int COMPRESSION_THRESHOLD = 5120;
inline constexpr double COMPRESSION_RATIO_THRESHOLD = 0.9;
inline constexpr int CHUNKING_THRESHOLD = 512000;

// Version history
inline constexpr int MAX_VERSIONS_PER_SCRIPT = 200;

// Derivation and other debounced writes
inline constexpr int ENTITY_DERIVATION_DELAY = 500;
inline constexpr int TITLE_PAGE_SAVE_DELAY = 500;
inline constexpr int PREFERENCES_SAVE_DELAY = 300;

// Shut-down
inline constexpr int SHUTDOWN_TIMEOUT = 5000;

// AI scenes: how much of the script a request carries (characters), the scenes around a rewrite, the
// model call (the server chooses the model) and the scene counts the generate dialog offers.
inline constexpr int AI_MAX_CONTEXT_LENGTH = 12000;
inline constexpr int AI_SCENES_BEFORE = 2;
inline constexpr int AI_SCENES_AFTER = 1;
inline constexpr double AI_TEMPERATURE = 0.7;
inline constexpr int AI_MAX_TOKENS = 2000;
inline constexpr int AI_MIN_SCENES = 1;
inline constexpr int AI_MAX_SCENES = 10;
inline constexpr int AI_DEFAULT_SCENES = 3;
// How long a model may take to answer before the request counts as failed.
inline constexpr int AI_REQUEST_TIMEOUT = 120000;

} // namespace lumora
