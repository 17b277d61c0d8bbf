#pragma once

#include <QString>

namespace lumora {

// The user data folder: LUMORA_HOME when set (tests, portable use), else Qt's AppDataLocation.
// Created when missing; empty when it cannot be created.
QString userDataDir();

} // namespace lumora
