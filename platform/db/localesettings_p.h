#pragma once

// For the tests, which pin the settings of the conversions. The program does not include this
// file: it takes the settings from the system.

#include "platform/db/localesettings.h"

// Replaces the settings that currentLocaleSettings() returns.
void setCurrentLocaleSettings(const LocaleSettings &settings);
