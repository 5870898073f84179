#pragma once

namespace tarvelin {

// From now on SIGINT and SIGTERM only set a flag (read with
// InterruptSignalled()), and SIGPIPE is ignored so that a failed write is
// seen as an error.
void CatchInterruptSignals();
bool InterruptSignalled();

}  // namespace tarvelin
