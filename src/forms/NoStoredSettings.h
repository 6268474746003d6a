// The program keeps no settings and remembers nothing between runs.
#pragma once

// Sends user settings, such as those Qt's file dialog saves when it closes (history, last folder,
// view), where nothing can be written or read: no QtProject.conf appears in the user's config
// folder. Call before the first window opens.
void KeepNoSettings();
