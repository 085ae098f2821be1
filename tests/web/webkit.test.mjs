// The page in WebKitGTK's MiniBrowser, the engine of every iPhone and iPad browser
// (engines.mjs).
import {engineTests, launchWebKit} from './engines.mjs';

engineTests(launchWebKit);
