/** Entry of the embedded interface: the start runs once, when the page's root element exists. */
import { boot } from './app/boot';
import './shell/global.css';

void boot();
