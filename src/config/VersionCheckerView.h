// VersionCheckerView.h - a marker behaviour of the version-check panels; it does nothing.
#pragma once

#include "platform/SceneObject.h"

class VersionCheckerView : public eng::Behaviour {};
