// Whether WebDriver may drive the program's windows, and the inspector server that WebKitGTK would
// open on its own. Automation exists only in test builds (the CMake option TUMBLORA_AUTOMATION)
// and only for a run started with TUMBLORA_AUTOMATION=1 in its environment.
#pragma once

namespace tumblora::platform {

// True only in a test build whose run was asked for automation.
bool automation_requested();

// WebKitGTK serves its inspector (any script in the page) on a local TCP port whenever
// WEBKIT_INSPECTOR_SERVER or WEBKIT_INSPECTOR_HTTP_SERVER is set. Removes both from the
// environment unless automation was asked for (WebDriver hands the program its port in the
// first). Call before GTK starts and before any other thread runs.
void guard_inspector_environment();

}  // namespace tumblora::platform
