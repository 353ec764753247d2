// Debugger output. QOV_TRACE selects the sink: unset drops the text, "stderr" writes it to
// standard error, anything else is a file path the text is appended to: a file of the user's own
// (mode 0600, a looser one narrowed to it), never through a link at the path. A link, a file of
// another user or one that is no regular file is refused, and named once on standard error.
#pragma once

namespace qov::platform {

void TraceOutput(const char* text);

}  // namespace qov::platform
