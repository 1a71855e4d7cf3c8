#include "InstallationModel.h"

#include <thread>

// Placeholder until the stop by port lands: completes at once, on a background thread.
void InstallationModel::stopOldServiceByPortWithFinishBlock(ErrorBlock finishBlock) {
    std::thread([weak = weak_from_this(), finishBlock = std::move(finishBlock)] {
        if (weak.lock() && finishBlock)
            finishBlock(std::nullopt);
    }).detach();
}
