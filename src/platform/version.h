// platform/version.h — the engine's name and version, as both front ends announce them.
#pragma once

constexpr const char* EngineVersion = "1.7wb XR";
