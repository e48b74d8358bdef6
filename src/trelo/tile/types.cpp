/*
 * Builds the table of prototypes that level generation copies from: each entry pairs an id with a
 * freshly made tile of the kind that id needs, and with the path weight it adds.
 */
#include "trelo/tile/types.h"

#include "trelo/tile/door.h"
#include "trelo/tile/kinds.h"

namespace trelo::tile {

const std::map<ID, Type> TileTypes = {
    {VoidTileID, {std::make_shared<Basic>(), 100000}},
    {TallDoorTileID, {std::make_shared<DoorTile>(), 5}},
    {RightDoorTileID, {std::make_shared<DoorTile>(), 5}},
    {LeftDoorTileID, {std::make_shared<DoorTile>(), 5}},
    {WaterTileID, {std::make_shared<WaterTile>(), 10}},
    {OilTileID, {std::make_shared<OilTile>(), 50}},
    {TreloTileID, {std::make_shared<TreloTile>(), 100}},
    {FireTileID, {std::make_shared<FireTile>(), 100}},
    {RotatorTileID, {std::make_shared<RotatorTile>(), 0}},
};

}  // namespace trelo::tile
