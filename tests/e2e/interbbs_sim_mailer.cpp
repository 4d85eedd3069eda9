// The simulated mailer of the interBBS tests, built into the end-to-end
// tests as well (one copy of it, kept with the processor's tests).
#include "interbbs/sim_mailer.cpp"  // NOLINT(bugprone-suspicious-include)
