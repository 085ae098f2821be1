// The page in Firefox ESR (engines.mjs).
import {engineTests, launchFirefox} from './engines.mjs';

engineTests(launchFirefox);
