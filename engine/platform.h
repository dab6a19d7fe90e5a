// The platform services one conversion reaches, passed along with the state.
#pragma once

#include "platform/clock.h"
#include "platform/file_access.h"
#include "platform/message_box.h"

namespace quorvel {

struct Platform {
    MessageBox& messages;
    Clock& clock;
    FileAccess& files;
};

}  // namespace quorvel
