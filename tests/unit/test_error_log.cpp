#include <gtest/gtest.h>
#include "core/ErrorLog.h"
#include "TestSupport.h"
TEST(ErrorLog, Placeholder) { SUCCEED(); }
