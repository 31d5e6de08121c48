// The precompiled headers of the test programs: GoogleTest and GoogleMock besides their target's.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>
