// The answer of a host without gamepads: none connected. A host that has gamepads defines
// host_gamepad_connected itself, and this definition, alone in its file and weak, is then left
// out of the link.
#include "host/host.h"

__attribute__((weak)) bool host_gamepad_connected() {
    return false;
}
