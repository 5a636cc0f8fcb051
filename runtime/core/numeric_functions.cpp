// The runtime's numeric commands: remainder, absolute value, roots, powers and
// trigonometry in degrees.
#include <cmath>

#include "runtime/core/numeric_convert.h"
#include "runtime/core/rstring.h"

namespace korvane {

namespace {

// Degrees per radian as the runtime has always used it: seven decimals, not 180/pi.
constexpr double kDegreesPerRadian = 57.2957795;

}  // namespace

double INTMOD(double a, double b) {
    int32_t dividend = toInt32(a);
    int32_t divisor = toInt32(b);
    if (divisor == 0) return 0.0;
    if (divisor == -1) return 0.0;  // every integer divides by -1 (and INT32_MIN % -1 overflows)
    return static_cast<double>(dividend % divisor);
}

double ABSVALUE(double x) {
    return x < 0 ? -x : x;
}

double SQUAREROOT(double x) {
    return std::sqrt(x);
}

double POWER(double a, double b) {
    return std::pow(a, b);
}

double SINDEG(double x) {
    return std::sin(x / kDegreesPerRadian);
}

double COSDEG(double x) {
    return std::cos(x / kDegreesPerRadian);
}

double TANDEG(double x) {
    return std::tan(x / kDegreesPerRadian);
}

double ASINDEG(double x) {
    if (x >= 1) return 90;
    if (x <= -1) return -90;
    return std::asin(x) * kDegreesPerRadian;
}

double ACOSDEG(double x) {
    if (x >= 1) return 0;
    if (x <= -1) return 180;
    return std::acos(x) * kDegreesPerRadian;
}

double ATANDEG(double y, double x) {
    return std::atan2(y, x) * kDegreesPerRadian;
}

}  // namespace korvane
