/*
 * Turns what the platform reports about a port into either nothing or one sentence saying who
 * holds it, the wording depending on how much is known of the owner.
 */
#include "PortHolder.h"

#include "Platform/ListeningSockets.h"

#include <QCoreApplication>
#include <unistd.h>

std::optional<QString> portHeldUnseen(Port port, bool earlierAgentMayHoldIt) {
    const platform::PortUse use = platform::portUse(port);
    if (!use.held)
        return std::nullopt;
    // A listener with an unknown owner may be the earlier agent too, so it is excused just like
    // one of this user.
    if (!use.owner)
        return earlierAgentMayHoldIt
                   ? std::nullopt
                   : std::optional(QCoreApplication::translate(
                                       "PortHolder",
                                       "port %1 is in use by a program that this user cannot see")
                                       .arg(port.text()));
    if (*use.owner == ::getuid())
        return earlierAgentMayHoldIt
                   ? std::nullopt
                   : std::optional(
                         QCoreApplication::translate(
                             "PortHolder", "port %1 is in use by another program of this user")
                             .arg(port.text()));
    // A known other user is reported even when the earlier agent may hold the port. An account
    // without a name is shown by its uid alone.
    const QString name = platform::userName(*use.owner);
    return name.isEmpty()
               ? QCoreApplication::translate(
                     "PortHolder", "port %1 is in use by a program of another user (uid %2)")
                     .arg(port.text(), QString::number(*use.owner))
               : QCoreApplication::translate(
                     "PortHolder", "port %1 is in use by a program of the user %2 (uid %3)")
                     .arg(port.text(), name, QString::number(*use.owner));
}
