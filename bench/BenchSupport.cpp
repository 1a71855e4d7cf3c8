#include "BenchSupport.h"

#include "Platform/Task.h"

namespace bench {

int run(const QString& program, const QStringList& arguments) {
    auto task = platform::Task::create(program, arguments);
    task->launch();
    task->waitUntilExit();
    return task->terminationStatus();
}

} // namespace bench
