#include "Engine/foundation/sim_context.h"

namespace {

// Constant-initialised, so a thread pays nothing to set them up.
thread_local VOK_Sim_Context thread_default;
thread_local VOK_Sim_Context* installed = nullptr;

} // namespace

VOK_Sim_Context& VOK_Sim_Context::current() {
    return installed ? *installed : thread_default;
}

VOK_Sim_Scope::VOK_Sim_Scope(VOK_Sim_Context* context) : previous_(installed) {
    if (context) installed = context;
}

VOK_Sim_Scope::~VOK_Sim_Scope() {
    installed = previous_;
}
