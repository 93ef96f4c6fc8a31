console.info("[lumvo] page loaded");
