// Reads arbitrary bytes as an update ini: the steps it names are read
// without fault, each of a known type, bounded in number, none when the
// update is refused, and the title stays bounded.
#include "app/ini_file.h"
#include "app/update_installer.h"
#include "check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniFile ini;
    ini.Parse(InputText(data, size));
    const UpdatePlan plan = ReadUpdatePlan(ini);
    if (plan.title.size() > 512)
        std::abort();
    if ((!plan.error.empty() && !plan.steps.empty()) || (plan.error.empty() && plan.steps.empty()) ||
        plan.steps.size() > size_t(kMaxUpdateSteps))
        std::abort();
    for (const UpdateStep& step : plan.steps)
        if (step.type != UpdateStepType::Gfx && step.type != UpdateStepType::Uif &&
            step.type != UpdateStepType::Cfg)
            std::abort();
    for (int32_t count = 1; count <= 4; ++count)
        for (int32_t index = 0; index < count; ++index)
            if (UpdateTotalPercent(index, count, 100) > 100)
                std::abort();
    return 0;
}
