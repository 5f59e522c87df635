// The engine of the picture targets: its state pointed at a Null render
// device without a display mode, every pixel format supported and 16-bit
// colour shown, set once per process.
#pragma once

#include "engine/engine_state.h"
#include "engine/surfaces.h"
#include "platform/null_render_device.h"

#include <cstddef>
#include <cstdint>

// The engine's state on the Null device, its caps as they are; gives the
// state for a target to narrow them.
inline EngineState& StartNullEngine() {
    static plat::NullRenderDevice device;
    EngineState& s = Engine::State();
    s.device = &device;
    s.errorCallback = nullptr;
    Engine::ResetPixelFormats();
    for (int32_t f = 0; f < 6; ++f)
        s.formats[size_t(f)].supported = 1;
    Engine::SetDisplayFormat(kFormat565);
    return s;
}
