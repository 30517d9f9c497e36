#pragma once

// Routes FFmpeg's own messages into the client's log: errors and worse at
// debug level (a broken video is reported by whoever plays it), the rest
// dropped. Idempotent; call before the first FFmpeg call that may log.
void routeFfmpegLog();
