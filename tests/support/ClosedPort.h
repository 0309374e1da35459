#pragma once

namespace testsupport {

// A port on 127.0.0.1 that nothing listens on: bound by the test, then closed again, so a
// connection to it is refused. -1 if no port could be bound.
int closedLoopbackPort();

}  // namespace testsupport
