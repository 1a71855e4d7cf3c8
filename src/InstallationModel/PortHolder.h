#pragma once

#include "Platform/Port.h"

#include <QString>
#include <optional>

// Why the new port cannot be taken although no listener that this user's lsof can see holds it:
// a program of another user does, found by trying to bind the port as the agent will. Absent
// when the port can be bound, or when the listener is this user's own and the earlier agent may
// be it (its stop step frees the port).
std::optional<QString> portHeldUnseen(Port port, bool earlierAgentMayHoldIt);
