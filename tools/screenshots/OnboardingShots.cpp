#include "Shots.h"
#include "ui/onboarding/ProgressStrip.h"

namespace tarvo::shots {
namespace {

const Register shots({
    {"onboarding-progress-strip-2-of-4",
     [] {
       return std::make_unique<ProgressStripView>(ProgressStrip{2, 4});
     },
     {}},
});

}  // namespace
}  // namespace tarvo::shots
