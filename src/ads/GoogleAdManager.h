// GoogleAdManager.h - an empty behaviour kept for scenes that still carry it; it does nothing.
#pragma once

#include "platform/SceneObject.h"

class GoogleAdManager : public eng::Behaviour {};
