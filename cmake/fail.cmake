# A test that can only fail: `cmake -DMESSAGE=<why> -P fail.cmake`. It stands
# in for a test whose tool is missing, so that the run fails instead of
# quietly testing less.
message(FATAL_ERROR "${MESSAGE}")
