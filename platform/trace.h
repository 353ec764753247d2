// Debugger output. QOV_TRACE selects the sink: unset drops the text, "stderr" writes it to
// standard error, anything else is a file path the text is appended to.
#pragma once

namespace qov::platform {

void TraceOutput(const char* text);

}  // namespace qov::platform
