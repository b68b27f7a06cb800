#pragma once
// The name of every file the asset generator writes and the game loads, in one place: the generator
// writes under these names, start-up, the world and the actors open them from the working directory,
// so a name typed twice can only drift apart. Names only; which folder holds them is the caller's.

#include <array>

namespace LUM::AssetFiles {

// The world map: one pixel per tile, its colour naming the biome.
inline constexpr const char* map = "Example Chunk.png";

// Ground tiles and the transitions between biomes.
inline constexpr const char* grassSheet = "grass.png";
inline constexpr const char* desertSheet = "desert.png";
inline constexpr const char* beachSheet = "beach.png";
inline constexpr const char* waterSheet = "water.png";
inline constexpr const char* grassWaterSheet = "grasswater.png";
inline constexpr const char* grassShallowWaterSheet = "grasswatersh.png";
inline constexpr const char* grassDesertSheet = "grassdesert.png";
inline constexpr const char* grassBeachSheet = "grassbeach.png";
inline constexpr const char* shoreSheet = "beachwater.png";

// The minimap: its round mask, the ring drawn over it and the heading arrow.
inline constexpr const char* minimapMask = "MapMask.png";
inline constexpr const char* minimapOverlay = "minimapoverlay.png";
inline constexpr const char* minimapArrow = "arrowSilver_right.png";

// The heads-up display.
inline constexpr const char* hudButtons = "GUI_spritesheet.png";
inline constexpr const char* hudFrame = "GUI_new_frame.png";

// The player character: the body sheet, the animation that describes it, the hair and the shadow.
inline constexpr const char* manPicture = "man.png";
inline constexpr const char* manAnimation = "man.anim";
inline constexpr const char* manHair = "LUMHair.png";
// The hair picture's columns, one for each way a character faces; its rows are the hair styles.
inline constexpr unsigned manHairViews = 5;
inline constexpr const char* manShadow = "LUMmancoll.png";
// The shirt and trouser pixels of every body frame, undyed, laid over the body in a player's colours:
// the shirt at the body frame's own place, the trousers one body picture's width to the right.
inline constexpr const char* manClothes = "LUMClothes.png";
// Every painted frame of the body, clothes, hair and shadow packed into one picture by the asset
// generator, and the index that finds each frame in it.
inline constexpr const char* manAtlas = "LUMManAtlas.png";
inline constexpr const char* manAtlasIndex = "LUMManAtlas.index";
// The colours a player can wear, one swatch each: shirts in row 0, hair in row 1, trousers in row 2.
inline constexpr const char* manLooks = "LUMLooks.png";
inline constexpr unsigned lookSwatch = 8;

// Trees and logs, their shadow, and the axe shown while chopping.
inline constexpr const char* tree = "tree.png";
inline constexpr const char* treeShadow = "Treecoll.png";
inline constexpr const char* axe = "axe.png";

inline constexpr const char* cactus = "LUMCactus.png";
inline constexpr const char* cactusShadow = "CactiColl.png";
inline constexpr const char* snakeHorizontal = "Snake1.png";
inline constexpr const char* snakeVertical = "Snake2.png";

inline constexpr const char* roadPath = "LUMPath.png";
inline constexpr const char* roadSquare = "LUMTorg.png";

// Music: the grassland track and the desert track.
inline constexpr const char* grassMusic = "I Am The Adventuror.ogg";
inline constexpr const char* desertMusic = "DSRT.ogg";
inline constexpr std::array<const char*, 2> musicTracks{grassMusic, desertMusic};

// Sound effects, all OGG, mono, 44.1 kHz.
inline constexpr const char* chopSound = "sfx_chop.ogg";            // an axe stroke at each chop
inline constexpr const char* treeCrackSound = "sfx_tree_crack.ogg"; // a tree starting to fall
inline constexpr const char* treeThudSound = "sfx_tree_thud.ogg";   // a fallen tree hitting the ground
inline constexpr const char* ropeSound = "sfx_rope.ogg";            // the rope tightening on a tied log
inline constexpr const char* stepGrassSound = "sfx_step_grass.ogg";
inline constexpr const char* stepSandSound = "sfx_step_sand.ogg";
inline constexpr const char* stepWaterSound = "sfx_step_water.ogg";
inline constexpr const char* jumpSound = "sfx_jump.ogg";
inline constexpr const char* roadSound = "sfx_road.ogg"; // a road tile laid
inline constexpr const char* chatSound = "sfx_chat.ogg"; // an incoming chat line
inline constexpr const char* hissSound = "sfx_hiss.ogg"; // a snake nearby
inline constexpr std::array<const char*, 11> soundEffects{
    chopSound,      treeCrackSound, treeThudSound, ropeSound, stepGrassSound, stepSandSound,
    stepWaterSound, jumpSound,      roadSound,     chatSound, hissSound};

// The game's icon, 256 x 256 RGBA.
inline constexpr const char* icon = "lumenfold.png";

} // namespace LUM::AssetFiles
