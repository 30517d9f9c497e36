-- A thing type and the asset tables as scripts use them.
local type = ThingType.create()
answers = {
    type:getId(),
    type:getClothSlot(),
    type:getCategory(),
    type:getSize(),
    type:getWidth(),
    type:getHeight(),
    type:getDisplacement(),
    type:getDisplacementX(),
    type:getDisplacementY(),
    type:getRealSize(),
    type:getLayers(),
    type:getNumPatternX(),
    type:getNumPatternY(),
    type:getNumPatternZ(),
    type:getAnimationPhases(),
    type:getGroundSpeed(),
    type:getMaxTextLength(),
    type:getLight(),
    type:getMinimapColor(),
    type:getLensHelp(),
    type:getElevation(),
    type:isGround(),
    type:isGroundBorder(),
    type:isOnBottom(),
    type:isOnTop(),
    type:isContainer(),
    type:isStackable(),
    type:isForceUse(),
    type:isMultiUse(),
    type:isWritable(),
    type:isChargeable(),
    type:isWritableOnce(),
    type:isFluidContainer(),
    type:isSplash(),
    type:isNotWalkable(),
    type:isNotMoveable(),
    type:blockProjectile(),
    type:isNotPathable(),
    type:setPathable(true),
    type:isPickupable(),
    type:isHangable(),
    type:isHookSouth(),
    type:isHookEast(),
    type:isRotateable(),
    type:hasLight(),
    type:isDontHide(),
    type:isTranslucent(),
    type:hasDisplacement(),
    type:hasElevation(),
    type:hasFloorChange(),
    type:isLyingCorpse(),
    type:isAnimateAlways(),
    type:hasMiniMapColor(),
    type:hasLensHelp(),
    type:isFullGround(),
    type:isIgnoreLook(),
    type:isCloth(),
    type:isMarketable(),
    type:getMarketData(),
    type:getNpcSaleData(),
    type:getMeanPrice(),
    type:isUsable(),
    type:isWrapable(),
    type:isUnwrapable(),
    type:isTopEffect(),
    type:getSprites(),
    type:hasAttribute(0),
    type:getClassification(),
    type:hasWearOut(),
    type:hasClockExpire(),
    type:hasExpire(),
    type:hasExpireStop(),
    type:isPodium(),
    type:getDefaultAction(),
    type:getName(),
    type:getDescription(),
    type:isAmmo(),
    type:isDualWield(),
    type:hasSkillWheelGem(),
    type:getSkillWheelGemQualityId(),
    type:getSkillWheelGemVocationId(),
    type:getEncyclopediaType(),
    type:getProficiencyId(),
    type:getWeaponType(),
    type:getMinimumLevel(),
    type:getImbueSlots(),
    type:getRestrictVocation()
}
typeAnswers = #answers
results = {}
results.typeId = g_things.getThingType(1, 0):getId()
results.types = #g_things.getThingTypes(0)
results.valid = g_things.isValidDatId(1, 0)
results.found = #g_things.findThingTypeByAttr(0, 0)
results.datLoaded = g_things.isDatLoaded()
results.signature = g_things.getDatSignature()
results.revision = g_things.getContentRevision()
results.loadedDat = g_things.loadDat('missing-things')
results.loadedCvml = g_things.loadCvml('missing-things')
results.loadedAppearances = g_things.loadAppearances('/missing/')
results.loadedStaticData = g_things.loadStaticData('/missing/')
results.proficiencies = g_things.resolveProficienciesFile('/missing/')
results.proficienciesFile = g_things.getProficienciesFile()
results.proficiencyThings = #g_things.getProficiencyThings()
results.itemName = g_things.getEncyclopediaItemName(1)
results.race = g_things.getRaceData(5)
results.races = #g_things.getRacesByName('rat')
results.sprLoaded = g_sprites.loadSpr('missing-sprites')
results.sprIsLoaded = g_sprites.isLoaded()
results.sprSignature = g_sprites.getSprSignature()
results.sprCount = g_sprites.getSpritesCount()
g_sprites.unload()
g_spriteAppearances.saveSpriteToFile(1, 'sprite.png')
g_spriteAppearances.saveSheetToFileBySprite(1, 'sheet.png')
