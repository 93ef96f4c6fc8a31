#!/usr/bin/env bash
# The session bus for tests/with-session.sh, with the daemon's own notices (activation, the
# file limit it may not raise) kept out of the test output, in a log beside the sessions.
exec dbus-daemon "$@" 2>>"${TMPDIR:-/tmp}/lumvo-test-dbus-daemon.log"
