// host_application.h — the host application's own state as the module asks it.
#pragma once

// Whether the host application is visible: the boolean application setting
// "qor\application\visible" read from the application services' settings store (true when the
// setting is missing). The store is obtained on first use and kept for the process (without a
// reference; asked for again while it cannot be obtained); without a store the answer is true.
// Runs on the host's user-interface thread.
bool IsApplicationVisible();
