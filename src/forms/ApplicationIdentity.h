// What the program tells the desktop about itself: names, version, maker and icon.
#pragma once

// Call once the application object exists.
void SetApplicationIdentity();
