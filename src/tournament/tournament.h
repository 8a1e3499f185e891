// The field, the round results and the round weights.
#pragma once

#include "core/pool_state.h"

void LoadAllResults(PoolState& P);
void LoadRoundResults(PoolState& P, int RoundNumber);

void SetUpField(PoolState& P);
void EnterRoundResults(PoolState& P);

void ModifyWeights(PoolState& P);
void LoadWeights(PoolState& P);
