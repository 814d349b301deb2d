#include "admin_core/termination_gate.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(TerminationGate, ARequestWaitsForTheOutermostHold) {
  int ends = 0;
  TerminationGate gate([&ends] { ++ends; });
  {
    TerminationGate::Hold save(gate);
    {
      // A mail test run from inside the save's event handling, and Cancel pressed meanwhile.
      TerminationGate::Hold mail(gate);
      gate.Request();
      EXPECT_TRUE(gate.Requested());
      EXPECT_TRUE(gate.Held());
    }
    EXPECT_EQ(ends, 0) << "the save is still running";
  }
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(gate.Held());

  // Without a hold the program ends at once; a hold without a request ends nothing.
  TerminationGate idle([&ends] { ++ends; });
  { TerminationGate::Hold save(idle); }
  EXPECT_EQ(ends, 1);
  idle.Request();
  EXPECT_EQ(ends, 2);
}

}  // namespace
}  // namespace vantrel
