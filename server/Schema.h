#pragma once
// The service's tables. Every row that belongs to a user carries its account; every public
// id is 32 random hex characters so ids of one account tell nothing about another's.

#include "server/Database.h"

void createSchema(Database& db);
