/*
 * Builds a level name from a random adjective and a random place word, each drawn from the current
 * language's list or from the English list when that language has none. The adjective's index is a
 * base plus a random offset. The base grows with the share of enemyNumber in maxEnemies, so the
 * list's later words grow likelier as a level nears the maximum. The result always starts with a
 * blank.
 */
#include "trelo/text/names.h"

#include <algorithm>

#include "vorn/alg/random.h"

namespace trelo::text {

const std::map<vorn::Language, std::vector<std::string>> adjectives = {
    {vorn::English, {"Vacated",  "Deserted",  "Abandoned",   "Locked",      "Hidden",   "Buried",
                     "Secret",   "Covert",    "Shrouded",    "Vieled",      "Secluded", "Secure",
                     "Shadowy",  "Concealed", "Clandestine", "Underground", "Minor",    "",
                     "Bustling", "Downtown",  "Mobbed",      "Urban",       "Central",  "Main"}},
};

const std::map<vorn::Language, std::vector<std::string>> places = {
    {vorn::English,
     {"Armory", "Arsenal", "Base", "Bunker", "Bastion", "Camp", "Dispensary", "Fort", "Garrison",
      "Plant", "Post", "Hangar", "Outpost", "Redoubt", "Station", "Shelter", "Stronghold",
      "Safehold", "Warehouse"}},
};

namespace {

// The list of the current language, or the English one when that language
// has none.
const std::vector<std::string>& wordsFor(
    const std::map<vorn::Language, std::vector<std::string>>& m) {
  auto it = m.find(vorn::Lang);
  // A language that has an entry with no words falls back to English as well.
  if (it == m.end() || it->second.empty()) it = m.find(vorn::English);
  return it->second;
}

}  // namespace

std::string GenerateLevelName(std::int64_t enemyNumber, const std::array<double, 4>&, std::int64_t,
                              std::int64_t maxEnemies) {
  // Raising maxEnemies to at least enemyNumber keeps the base at or below n/4. Raising it to at
  // least 1 rules out division by zero.
  maxEnemies = std::max({maxEnemies, enemyNumber, std::int64_t{1}});
  const auto& adj = wordsFor(adjectives);
  const auto n = static_cast<std::int64_t>(adj.size());
  const std::int64_t offset = vorn::alg::Below(n * 3 / 4);
  // With the 24 English adjectives, the base is enemyNumber*6/maxEnemies. For 5 of 10 enemies that
  // is 30/10 = 3. A negative enemyNumber is clamped to 0.
  const std::int64_t base = std::max<std::int64_t>(0, (enemyNumber * n / 4) / maxEnemies);
  const auto& place = wordsFor(places);
  const std::int64_t pick = vorn::alg::Below(static_cast<std::int64_t>(place.size()));
  // Both words are preceded by a blank, so the name begins with one.
  return " " + adj[static_cast<std::size_t>(base + offset)] + " " +
         place[static_cast<std::size_t>(pick)];
}

}  // namespace trelo::text
