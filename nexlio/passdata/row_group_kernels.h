// The vector forms of the row-group transpose, each chosen by the conversion kernel in use. They write
// the same bytes as the scalar transpose, except that they may also write zero bytes into columns that
// the scalar one leaves alone (the planes were cleared, or the shape asks to store zeros).
#pragma once

#include "nexlio/passdata/pass_member.h"

namespace nexlio {

void TransposeRowGroupsPortable(const RowGroupJob* jobs, int count, const RowGroupShape& shape, int firstByte,
                                int endByte);
// Only where the processor runs AVX2.
void TransposeRowGroupsAvx2(const RowGroupJob* jobs, int count, const RowGroupShape& shape, int firstByte,
                            int endByte);
// Only where the processor runs the bit-matrix instructions.
void TransposeRowGroupsGfni(const RowGroupJob* jobs, int count, const RowGroupShape& shape, int firstByte,
                            int endByte);

}  // namespace nexlio
